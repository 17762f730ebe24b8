/* A library without the Studio entry point. */
__attribute__((visibility("default"))) int stub_studio_other_entry(void) { return 7; }
