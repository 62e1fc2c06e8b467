// Melody files and the song edit dialog: placeholder until the file commands land.
#include "CKanoraView.h"

int CKanoraView::WriteSongFile(std::string) { return 0; }
int CKanoraView::SplitSongFile() { return 1; }
void CKanoraView::OnFileNew() {}
void CKanoraView::OnFileOpen() {}
void CKanoraView::OnFileSave() {}
void CKanoraView::OnFileSaveAs() {}
void CKanoraView::OnEditSong() {}
