return 1LL
