// Message maps: each class's table of handlers, searched from the most derived class down.
#include "afxwin.h"

// Finds the handler for a message by walking a chain of static tables. The virtual GetMessageMap
// supplies the most derived table, and pfnGetBaseMap links to each base until this root, whose
// null link ends the walk.
const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
      // The first match wins, so a derived class's entry hides its base's.
      if (entry->nMessage == message && entry->nCode == code && entry->nID <= id && id <= entry->nLastID) return entry;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, UINT(nCode), nID);
  if (!entry) return FALSE;
  entry->pfn(this, 0, 0);
  return TRUE;
}
