// Linked with every object of one game folder's library and only the libraries below it: a
// reference to a folder above fails that link.
int main() { return 0; }
