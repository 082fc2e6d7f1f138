// This program's global allocation functions: the same replacement as the surface-mesher
// tests', so that a test can make one allocation fail.
#include "host/tarnvelt/failing_allocation.cpp"
