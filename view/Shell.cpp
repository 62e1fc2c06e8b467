// The sound source dialog and the help commands: placeholders until they land.
#include "CKanoraView.h"

void CKanoraView::OnSoundSetup() {}
void CKanoraView::OnHelpContents() {}
void CKanoraView::OnHelpHomePage() {}
