/*
 * Underflows through __math_xflow: 2^-767 squared is 2^-1534, below the smallest double, 2^-1074.
 */
#include "libm.h"

double __math_uflow(uint32_t sign)
{
	return __math_xflow(sign, 0x1p-767);
}
