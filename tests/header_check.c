/* Compiled as C89 and C99 with every warning an error. */
#include <hash_ext.h>

ham_hash_fn header_check_funcs[] = {__ham_func2, __ham_func3, __ham_func4, __ham_func5};
