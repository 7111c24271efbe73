// The effect host script classes.
