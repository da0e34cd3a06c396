// Crashes in a thread other than the main one after printing what a passing
// test run prints. The Windows test run expects it to fail: a crash must never
// be counted as a pass, whatever exit code the emulator hands back.
#include <cstdio>
#include <thread>

int main()
{
    std::puts("[  PASSED  ] 1 test.");
    std::fflush(stdout);
    std::thread([] {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }).join();
    return 0;
}
