# Read by ctest after the discovered tests (sanitizer tree only).
# LeakSanitizer's tracer crashes at exit while walking the dynamic TLS that
# the libraries libcups loads leave in this test's process; AddressSanitizer
# reports nothing and, with thread-local roots left out, neither does the
# leak check. Leaving those roots out can only add leak reports, never hide
# one.
set_tests_properties(shell.PageSetupTest.SingleSidedShowsTheRightHandMargins PROPERTIES
                     ENVIRONMENT "VELMORA_TEST=1;LSAN_OPTIONS=use_tls=0")
