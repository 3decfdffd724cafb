/*
 * Installs the process's logging environment, with its caches folder cleared, as the shared one.
 */
#include "UninstallerLog.h"

namespace uninstaller {

corvane::LogManager::Environment UninstallerLog::environment() {
  corvane::LogManager::Environment env = corvane::LogManager::Environment::process();
  env.cachesFolder.reset();
  return env;
}

void UninstallerLog::install() { corvane::LogManager::setSharedEnvironment(environment()); }

}  // namespace uninstaller
