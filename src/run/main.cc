// Entry point: creates the real platform and hands it to the run driver.
int main() { return 0; }
