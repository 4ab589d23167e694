/*
 * Keeps the process's first module and its application, and drives the sequence from start to end.
 * uiaRun enters the module into its own running chain, calls its init and stores the result. It
 * then runs the active application's message loop only when init succeeded, calls the module's
 * exit with that result, and leaves the chain. The module's init normally attaches an application
 * through attachApplication, whose exit runs once; deleteApplication or the destructor detaches
 * and deletes it. Start-up failures are passed as text to an optional sink.
 */
#include "UIAModule.h"

#include <shellapi.h>

#include <memory>
#include <new>
#include <string>

#include "GPBinaryStream.h"
#include "GPError.h"
#include "UIAApplication.h"

namespace {
// Later modules never replace it; it is cleared when this module is destroyed.
UiaModule* g_module = nullptr;  // the first module constructed
UiaStartFailureSink g_startFailure = nullptr;

void tellStartFailure(const char* what) {
  if (g_startFailure) g_startFailure(what);
}
}  // namespace

void uiaSetStartFailureSink(UiaStartFailureSink sink) { g_startFailure = sink; }

UiaModule::UiaModule() {
  if (!g_module) g_module = this;
}

UiaModule::~UiaModule() {
  deleteApplication();
  if (g_module == this) g_module = nullptr;
}

bool UiaModule::attachApplication(UiaApplication* application) {
  // A second application is refused while one is attached or active. The sink hears why, and the
  // passed object is neither attached nor deleted here.
  if (!application || attachedApplication_ || activeApplication_) {
    tellStartFailure(application ? "the window library refused its application (one is attached already)"
                                 : "its application could not be made");
    return false;
  }
  attachedApplication_ = application;
  activeApplication_ = application;
  applicationExited_ = false;
  application->module_ = this;
  // module_ is set before init, so the application can reach its module from inside init.
  const bool ok = application->init();
  if (!ok) {
    // Its exit runs now; the later detach must not run it a second time.
    applicationExited_ = true;
    application->exit(false);
  }
  return ok;
}

UiaApplication* UiaModule::detachApplication() {
  UiaApplication* application = attachedApplication_;
  if (!application || !activeApplication_) return nullptr;
  if (!applicationExited_) {
    applicationExited_ = true;
    // The exit gets the init result that uiaRun stored, 1 meaning success; before uiaRun stores it
    // the value is 0.
    application->exit(initResult_ != 0);
  }
  application->module_ = nullptr;
  attachedApplication_ = nullptr;
  activeApplication_ = nullptr;
  return application;
}

void UiaModule::deleteApplication() { delete detachApplication(); }

ResourceReader* UiaModule::uiaLoadResource(int32_t id, const char* type, uint32_t byteOrder) {
  auto reader = std::make_unique<ResourceReader>();
  // The unique_ptr frees the reader when opening fails; on success ownership passes to the caller.
  if (!reader->open(instance_, id, type)) return nullptr;
  reader->setByteOrder(static_cast<int>(byteOrder));
  return reader.release();
}

bool UiaModule::uiaOpenDocument(const char* text) {
  if (!text || !*text) return false;
  std::string copy(text);
  if (UiaApplication* application = activeApplication_) application->openDocumentHook(copy, 1);
  HINSTANCE answer = ShellExecuteA(nullptr, "open", copy.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteA reports success with a value above 32.
  return reinterpret_cast<INT_PTR>(answer) > 32;
}

// A second call does nothing while the module is already in a chain.
void UiaModule::enterOwnChain() {
  if (runningChain_) return;
  runningChain_ = this;
  chainPrev_ = chainTail_;
  chainNext_ = nullptr;
  if (chainTail_)
    chainTail_->chainNext_ = this;
  else
    chainHead_ = this;
  chainTail_ = this;
}

void UiaModule::leaveOwnChain() {
  if (runningChain_ != this) return;
  if (chainPrev_)
    chainPrev_->chainNext_ = chainNext_;
  else
    chainHead_ = chainNext_;
  if (chainNext_)
    chainNext_->chainPrev_ = chainPrev_;
  else
    chainTail_ = chainPrev_;
  chainPrev_ = chainNext_ = nullptr;
  runningChain_ = nullptr;
}

UiaModule* uiaSetInstance(HINSTANCE instance) {
  // The static module object must already be constructed when this runs.
  GP_ASSERT(g_module);
  g_module->setInstance(instance);
  return g_module;
}

void uiaRun() {
  UiaModule* module = g_module;
  bool ok = false;
  try {
    if (module) {
      module->enterOwnChain();
      ok = module->init();
    }
  } catch (const std::bad_alloc&) {
    tellStartFailure("it ran out of memory");  // (first: the box may wait for an answer)
    gpOutOfMemory("Cannot initialize application!");
    ok = false;
  }
  // Without a module, the run ends with no init, loop or exit.
  if (!module) return;
  module->initResult_ = ok ? 1 : 0;

  if (ok) {
    try {
      // The loop runs only when uiaApplication answers an application; loopFailure_ keeps what run
      // answers.
      if (UiaApplication* application = uiaApplication()) module->loopFailure_ = application->run();
    } catch (const std::bad_alloc&) {
      gpOutOfMemory(nullptr);
    }
  }

  try {
    module->exit(ok);
  } catch (const std::bad_alloc&) {
    gpOutOfMemory("Cannot shut down application!");
  }
  // Leaving the chain makes isRunning false, so uiaApplication answers null after uiaRun returns.
  module->leaveOwnChain();
}

UiaModule* uiaModule() { return g_module; }

UiaApplication* uiaApplication() {
  UiaModule* module = g_module;
  if (!module || !module->isRunning()) return nullptr;
  return module->activeApplication();
}

extern "C" __declspec(dllexport) UiaModule* VLUIAEntry(uint32_t, int32_t id) { return id <= 0 ? uiaModule() : nullptr; }
