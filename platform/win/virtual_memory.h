#pragma once
// Reserved-then-committed address space for large blocks, kept apart from the heap.
#include "platform/types.h"

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// MEM_RESERVE takes fresh address space (address null); MEM_COMMIT makes a range of a reservation
// accessible, zero-filled on first commit. Null on failure.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// MEM_RELEASE with size 0 gives back a whole reservation, given its base address.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

// Zero-filled memory for a large pixel buffer (the screen, a window's back buffer), or null. Its
// whole 2 MiB pieces, and a last piece of at least 1 MiB rounded up to one, lie on huge pages where
// the kernel gives them: painting such a buffer the first time takes a page fault per 2 MiB, not
// per 4 KiB. Blocks under 1 MiB come from calloc.
void* AllocPixelMemory(size_t size);
// Gives back a block of AllocPixelMemory, told the size it was asked for. Null is ignored.
void FreePixelMemory(void* block, size_t size);
