/* A library in the card driver's name and with its entry that the loader finds but cannot
   bind: the entry calls a function nothing defines, so the library opens lazily and never
   with every call bound. Never called. */
extern int cardbridge_test_defined_nowhere(void);

void* CreateDeckLinkIteratorInstance_0004(void) {
  return (void*)(long)cardbridge_test_defined_nowhere();
}
