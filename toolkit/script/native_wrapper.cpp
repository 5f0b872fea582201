/*
 * Tells the cache set as owner, if any, that this wrapper is going.
 */
#include "toolkit/script/native_wrapper.h"

#include "toolkit/script/script_wrapper_cache.h"

oxNativeWrapper::~oxNativeWrapper() {
    if (cache_) cache_->OnWrapperDestroyed(this);
}
