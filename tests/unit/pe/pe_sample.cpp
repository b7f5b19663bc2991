// The executable that the signature tests sign, change and verify.
int main() { return 0; }
