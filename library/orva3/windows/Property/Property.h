#pragma once
// A modal property sheet of the pages added to it. doModal returns when the
// sheet closes. The system destroys the page handles when a sheet closes, so
// a later doModal makes fresh handles for the same pages from what addPage
// was given (never the destroyed ones).
#include <string>
#include <vector>
#include <win32/comctl.h>
#include "orva3/Object.h"

namespace orva3::windows {

class Image;
class PropertyPage;

class Property : public orva3::Object {
public:
    Property();
    ~Property() override;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    // Empty title: the page shows its template's caption. image may be null.
    void addPage(PropertyPage& page, const std::string& title, Image* image);
    // PropertySheetA's result (positive: ended with changes applied; 0:
    // without; -1: error), 0 when the page array cannot be allocated.
    INT_PTR doModal(HINSTANCE instance, const std::string& caption, HWND parent, DWORD flags, Image* image);
    void releasePageArray();

protected:
    PROPSHEETHEADERA header;
    std::vector<HPROPSHEETPAGE> pageHandles;
    HPROPSHEETPAGE* pageArray;

private:
    struct AddedPage {
        PropertyPage* page;
        std::string title;
        Image* image;
    };
    static HPROPSHEETPAGE createHandle(const AddedPage& added);
    void destroyUnshownHandles();

    std::vector<AddedPage> addedPages;
    std::string captionText;
    // The handles in pageHandles were handed to a sheet that has closed.
    bool handlesConsumed;
};

}  // namespace orva3::windows
