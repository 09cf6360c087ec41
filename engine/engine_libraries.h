// Installs the engine's own script libraries (sys, event) into the registration table
// and the engine's hooks (the one-shot timer's cancel). Called once at start-up by the
// program and by tests, before the first run.
#pragma once
void InstallEngineLibraries();
