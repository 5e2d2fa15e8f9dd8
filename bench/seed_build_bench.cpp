#include "seed/seed_file.h"
Sha512Hasher seed_hasher;
int main(){}
