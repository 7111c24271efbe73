#pragma once
// Contact between a sphere and a capsule (the points within a radius of a segment).

// True when the sphere (centre, radius) touches the capsule around segment a-b of radius
// `segment_radius`. closest = the point of the segment nearest the centre; surface = the contact
// point on the capsule's surface; normal = the unit direction from the capsule toward the sphere,
// so that surface + normal x sphere radius is the sphere's centre at contact. A centre on the
// segment itself takes the segment's perpendicular nearest +y (or +x) as its normal. Only x, y and
// z are used; the outputs' w lanes are 0.
bool capsule_sphere_contact(const float centre[4], float radius, const float a[4], const float b[4],
                            float segment_radius, float closest[4], float surface[4], float normal[4]);
