// PENDING: the installer helper exports f4 (running-program check) and
// f5 (migration of the previous version's settings).
extern "C" __attribute__((visibility("default"))) int f4()
{
    return 0;
}
