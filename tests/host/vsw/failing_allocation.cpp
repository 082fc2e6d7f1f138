// This program's global allocation functions: the same replacement as the surface-mesher
// tests', so that a test can make one allocation fail or see that none is made.
#include "host/tarnvelt/failing_allocation.cpp"
