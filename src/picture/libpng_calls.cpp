// libpng's error, warning and allocation handlers for tesmar's calls.
#include "picture/libpng_calls.h"

#include <cstdlib>

namespace tesmar {
namespace {

// libpng prints its default text when the handler returns, so it never does.
[[noreturn]] void jumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void ignoreWarning(png_structp, png_const_charp) {}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    // The memory pointer is the LibpngErrors given at creation. The flag is set before libpng sees
    // the null, because an error it then raises jumps away without telling the cause.
    if (memory == nullptr) static_cast<LibpngErrors*>(png_get_mem_ptr(png))->outOfMemory = true;
    return memory;
}

void release(png_structp, png_voidp memory) { std::free(memory); }

}  // namespace

PngStructs::PngStructs(PngDirection direction, LibpngErrors& errors) : direction_(direction) {
    auto create = direction == PngDirection::read ? png_create_read_struct_2 : png_create_write_struct_2;
    // errors goes in twice, as error pointer and as the memory pointer allocate reads back; libpng
    // keeps it, so errors must outlive this object.
    png = create(PNG_LIBPNG_VER_STRING, &errors, jumpBack, ignoreWarning, &errors, allocate, release);
    if (png != nullptr) info = png_create_info_struct(png);
    // Also true when png is null, as info then keeps its initial null.
    if (info == nullptr) {
        errors.outOfMemory = true;
        destroy();
    }
}

PngStructs::~PngStructs() { destroy(); }

void PngStructs::destroy() {
    // The destructor also runs after a failed constructor, which has already left png null.
    if (png == nullptr) return;
    if (direction_ == PngDirection::read) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    } else {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
    png = nullptr;
    info = nullptr;
}

}  // namespace tesmar
