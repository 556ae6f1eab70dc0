// Gives a returned block back to the heap it came from, whatever runtime the host uses.
#include "velmora_ocr_core.h"

extern "C" void release_block(void* block) {
    // Both kinds of block are byte arrays from operator new[]; delete[] of null does nothing.
    delete[] static_cast<unsigned char*>(block);
}
