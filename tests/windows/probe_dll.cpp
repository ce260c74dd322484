// A DLL that exists only below `_internal`: found there, it answers its mark.
extern "C" __declspec(dllexport) int kestrova_probe_mark() { return 4711; }
