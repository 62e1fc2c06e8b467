// The help commands: placeholders until they land.
#include "CKanoraView.h"

void CKanoraView::OnHelpContents() {}
void CKanoraView::OnHelpHomePage() {}
