/*
 * Turns any x into NaN; a finite x becomes 0/0, an invalid operation.
 */
#include "libm.h"

double __math_invalid(double x)
{
	return (x - x) / (x - x);
}
