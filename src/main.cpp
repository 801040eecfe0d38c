// konvert: converts a PGN file into a new G30 database.
int main() { return 0; }
