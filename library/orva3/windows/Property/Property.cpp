/*
 * Describes the added pages and the sheet to the common controls library and runs the sheet
 * modally. addPage stores what it was given and creates the page handle at once; doModal copies
 * the handles into a plain array for the header. handlesConsumed tells who must destroy the
 * handles: while false this object does, once true a sheet has taken them and the next doModal
 * builds new ones. Pages and images are held as bare pointers, so they must outlive their use
 * here.
 */
#include "orva3/windows/Property/Property.h"

#include <cstring>
#include <new>

#include "orva3/windows/DestructorTrace.h"
#include "orva3/windows/Image/Image.h"
#include "orva3/windows/Property/PropertyPage.h"

namespace orva3::windows {

namespace {
// The 32-bit record sizes the system checks.
constexpr DWORD pageRecordSize = 48;
constexpr DWORD headerSize = 52;
}  // namespace

Property::Property() : header{}, pageArray(nullptr), handlesConsumed(false) {}

Property::~Property() {
    traceDestructor(TRACE_DESTRUCTOR_BEGIN, "Windows/Property/Property", "Property::~Property", 31);
    releasePageArray();
    // Must come before the vector is cleared, since it reads the handles from there.
    destroyUnshownHandles();
    pageHandles.clear();
    traceDestructor(TRACE_DESTRUCTOR_END, "Windows/Property/Property", "Property::~Property", 35);
}

HPROPSHEETPAGE Property::createHandle(const AddedPage& added) {
    PROPSHEETPAGEA record;
    std::memset(&record, 0, sizeof record);
    record.dwSize = pageRecordSize;
    if (!added.title.empty()) {
        record.dwFlags |= PSP_USETITLE;
        record.pszTitle = added.title.c_str();
    }
    if (added.image) {
        record.dwFlags |= PSP_USEHICON;
        record.hIcon = added.image->getIcon();
    }
    record.hInstance = added.page->getInstance();
    // The system copies the texts: the record need not outlive the call.
    const std::string templateName = added.page->getTemplateName();
    // getTemplateName returns by value; the named local keeps the text alive until the create call
    // has read it.
    record.pszTemplate = templateName.c_str();
    record.pfnDlgProc = PropertyPage::getDialogProcedure();
    // This pointer is how the page's dialog procedure finds its object when WM_INITDIALOG arrives.
    record.lParam = reinterpret_cast<LPARAM>(added.page);
    return CreatePropertySheetPageA(&record);
}

void Property::addPage(PropertyPage& page, const std::string& title, Image* image) {
    addedPages.push_back(AddedPage{&page, title, image});
    // A failed creation is kept as a null handle, so the page count stays.
    pageHandles.push_back(createHandle(addedPages.back()));
}

INT_PTR Property::doModal(HINSTANCE instance, const std::string& caption, HWND parent, DWORD flags, Image* image) {
    std::memset(&header, 0, sizeof header);
    releasePageArray();
    // The last sheet destroyed the handles it was given: make fresh ones.
    if (handlesConsumed) {
        pageHandles.clear();
        for (const AddedPage& added : addedPages) pageHandles.push_back(createHandle(added));
        handlesConsumed = false;
    }

    // One element is allocated even without pages. A failed allocation returns while
    // handlesConsumed is still false, so the handles remain ours to destroy.
    pageArray = new (std::nothrow) HPROPSHEETPAGE[pageHandles.empty() ? 1 : pageHandles.size()];
    if (!pageArray) return 0;
    for (size_t i = 0; i < pageHandles.size(); ++i) pageArray[i] = pageHandles[i];

    header.dwSize = headerSize;
    header.dwFlags = flags;
    // The header points into this member, so the caption stays readable for as long as the header
    // is kept.
    captionText = caption;
    if (!captionText.empty()) {
        header.dwFlags |= PSH_PROPTITLE;
        header.pszCaption = captionText.c_str();
    }
    if (image) {
        header.dwFlags |= PSH_USEHICON;
        header.hIcon = image->getIcon();
    }
    header.hwndParent = parent;
    header.hInstance = instance;
    header.nPages = static_cast<UINT>(pageHandles.size());
    header.nStartPage = 0;
    header.phpage = pageArray;
    // Set before the call because the handles change owner with it; with no pages nothing is
    // handed over.
    handlesConsumed = !pageHandles.empty();
    return PropertySheetA(&header);
}

void Property::releasePageArray() {
    delete[] pageArray;
    // Nulling the pointer makes repeated calls harmless, as delete[] of null does nothing.
    pageArray = nullptr;
}

// Handles never handed to a sheet are still ours to release.
void Property::destroyUnshownHandles() {
    if (handlesConsumed) return;
    for (HPROPSHEETPAGE handle : pageHandles)
        if (handle) DestroyPropertySheetPage(handle);
}

}  // namespace orva3::windows
