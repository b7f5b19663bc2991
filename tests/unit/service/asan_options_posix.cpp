// A task that touches Run's frame after Run has returned must be found out:
// AddressSanitizer keeps returned frames poisoned only when asked to.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
