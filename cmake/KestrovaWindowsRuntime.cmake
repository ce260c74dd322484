# The programs of a Windows installation keep their DLLs below `_internal\` beside the executable
# (the update system replaces them there while no program holds them loaded). Each program's main
# first calls platform::use_private_dll_directory(), which adds that folder to the DLL search; the
# Qt DLLs are therefore imported delay-loaded with MSVC, so that nothing loads them before main.
# Nothing of Qt may run before main for that reason: no namespace-scope Qt objects, no compiled-in
# Qt resources. The MinGW build has no DLLs of its own (its runtime is linked in statically).
function(kestrova_windows_runtime target)
  if(MSVC)
    target_link_options(${target} PRIVATE /DELAYLOAD:Qt6Core.dll /DELAYLOAD:Qt6Gui.dll
      /DELAYLOAD:Qt6Widgets.dll)
    target_link_libraries(${target} PRIVATE delayimp)
  endif()
endfunction()
