# Qt as DLLs (below _internal\ of the installation), everything else linked into the programs:
# so KestrovaUpdaterCli.exe, which has no Qt, loads no DLL of _internal\ and can replace them all.
set(VCPKG_TARGET_ARCHITECTURE x64)
set(VCPKG_CRT_LINKAGE dynamic)
if(PORT MATCHES "^qt")
  set(VCPKG_LIBRARY_LINKAGE dynamic)
else()
  set(VCPKG_LIBRARY_LINKAGE static)
endif()
