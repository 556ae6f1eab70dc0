// Maps exceptions to the status codes of the non-throwing entry points.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "velmora_ocr_core.h"

namespace velmora {

// Runs work and returns VELMORA_STATUS_OK, or the status of the exception that left it; no
// exception escapes.
template <typename Work>
std::int32_t status_of(Work&& work) noexcept {
    try {
        work();
        return VELMORA_STATUS_OK;
    } catch (const std::invalid_argument&) {
        return VELMORA_STATUS_INVALID_ARGUMENT;
    } catch (const std::bad_alloc&) {  // bad_array_new_length included
        return VELMORA_STATUS_OUT_OF_MEMORY;
    } catch (...) {
        return VELMORA_STATUS_INTERNAL_ERROR;
    }
}

}  // namespace velmora
