// Installs the engine's own libraries into the registration table.
#include "engine/engine_libraries.h"

#include "engine/script_libraries.h"

void InstallEngineLibraries() {}
