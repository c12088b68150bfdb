/* A stand-in GL library with only a few of the entry points a driver needs. */
void glClear(unsigned mask) { (void)mask; }
void glFlush(void) {}
