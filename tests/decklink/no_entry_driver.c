/* A library in the card driver's name that loads but has no iterator entry. */
int cardbridge_test_not_the_entry(void) { return 0; }
