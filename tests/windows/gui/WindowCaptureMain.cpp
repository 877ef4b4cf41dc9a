// Pictures of the running program's windows, for the documentation: finds
// quorvel.exe's main window by its title, saves it as a PNG file, opens the
// queue dialog with the "..." button, saves that too, closes the dialog and
// asks the program to end (the close request from outside).
//   quorvel-window-capture.exe MAIN.png QUEUE.png
// The screen's pixels are taken, so the caption that the window manager (or
// Wine, with Managed=N) draws is in the picture.
#include "resources/ResourceIds.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Looks every 100 ms until the time is used up, so 30000 allows up to 300 looks; null means the
// window never came. A window can exist before it is shown, so it counts only once visible, or the
// picture would be of whatever lies behind it.
HWND WaitForWindow(const wchar_t *title, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 100) {
        const HWND window = FindWindowW(nullptr, title);
        if (window != nullptr && IsWindowVisible(window))
            return window;
        Sleep(100);
    }
    return nullptr;
}

// Needs COM running on the calling thread, which wmain sees to. The pixels must be 24-bit BGR rows
// from the top down, each padded to a multiple of four bytes, as Capture makes them.
bool SavePng(const std::wstring &path, int width, int height, const std::vector<BYTE> &pixels)
{
    IWICImagingFactory *factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void **>(&factory))))
        return false;
    bool saved = false;
    IWICStream *stream = nullptr;
    IWICBitmapEncoder *encoder = nullptr;
    IWICBitmapFrameEncode *frame = nullptr;
    if (SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)))) {
        // SetPixelFormat may put another format into this variable if the encoder can't take the
        // one asked for. The comparison after it stops the save then, as the raw BGR bytes would
        // be misread.
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        saved = SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
                SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>((width * 3 + 3) & ~3),
                                             static_cast<UINT>(pixels.size()), const_cast<BYTE *>(pixels.data()))) &&
                SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    // The chain above stops at the first failure, so any of these may still be null.
    if (frame != nullptr)
        frame->Release();
    if (encoder != nullptr)
        encoder->Release();
    if (stream != nullptr)
        stream->Release();
    factory->Release();
    return saved;
}

// The rectangle is in screen coordinates and is copied from the screen's own device context, so a
// window lying over this one would be in the picture too.
bool Capture(HWND window, const std::wstring &path)
{
    Sleep(500); // let it paint
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    // A DIB section gives direct access to its memory: what BitBlt draws into the bitmap can be
    // read through bits.
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may hold drawing calls back in a batch; without the flush the copy below could read the
    // memory before BitBlt has filled it.
    GdiFlush();
    // DIB rows end on a four-byte boundary: width 5 gives 15 bytes of colour and a stride of (15 +
    // 3) & ~3 = 16.
    const std::size_t stride = static_cast<std::size_t>((width * 3 + 3) & ~3);
    // Copied out now because DeleteObject frees the memory behind bits.
    std::vector<BYTE> pixels(static_cast<const BYTE *>(bits), static_cast<const BYTE *>(bits) + stride * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const bool saved = SavePng(path, width, height, pixels);
    std::printf("%s %ls (%dx%d)\n", saved ? "saved" : "could not save", path.c_str(), width, height);
    return saved;
}

} // namespace

// Ends with 0 only when both pictures were saved, 2 for a wrong argument count and 1 for anything
// else.
int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvel-window-capture MAIN.png QUEUE.png\n");
        return 2;
    }
    CoInitialize(nullptr);
    int status = 1;
    const HWND main = WaitForWindow(L"Quorvel", 30000);
    if (main != nullptr && Capture(main, argv[1])) {
        // Posted, not sent: the call returns at once, so this program can look for the dialog
        // while the button's handler is still running.
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDC_CHOOSE_QUEUE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(main, IDC_CHOOSE_QUEUE)));
        const HWND queue = WaitForWindow(L"Alarm Queue einstellen", 10000);
        if (queue != nullptr && Capture(queue, argv[2]))
            status = 0;
        // The dialog is cancelled even if its picture failed, and the pause below lets it go
        // before the main window is asked to close.
        if (queue != nullptr)
            PostMessageW(queue, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        Sleep(300);
    }
    if (main != nullptr)
        PostMessageW(main, WM_CLOSE, 0, 0);
    CoUninitialize();
    return status;
}
