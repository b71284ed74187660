// The test program's AddressSanitizer settings. A refused malloc or nothrow new returns null
// under the sanitizer, as it does without it, instead of ending the process: the tests of what
// the code does when memory is refused can then run under it too.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif
