#include "RefusedThreadStarts.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <mutex>

namespace testsupport {

namespace {

std::mutex& refusalMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<bool()>& refusal() {
  static std::function<bool()> refuse;
  return refuse;
}

}  // namespace

void refuseSystemThreads(std::function<bool()> refuse) {
  std::lock_guard lock(refusalMutex());
  refusal() = std::move(refuse);
}

}  // namespace testsupport

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// A sanitizer's own pthread_create, where the test runs under one: it must see every thread.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                                            void*) __attribute__((weak));

// Every thread of a test binary that links this file is created here: the libraries' (Qt's,
// TBB's) as well as the program's own.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*body)(void*), void* argument) {
  static const Create create = [] {
    if (&__interceptor_pthread_create) return Create(&__interceptor_pthread_create);
    return reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  }();
  {
    std::function<bool()> refuse;
    {
      std::lock_guard lock(testsupport::refusalMutex());
      refuse = testsupport::refusal();
    }
    if (refuse && refuse()) return EAGAIN;
  }
  return create(thread, attributes, body, argument);
}
