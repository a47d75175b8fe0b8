#ifndef KW_RELEASE_INTERFACE_H
#define KW_RELEASE_INTERFACE_H

// Lets go of a held Direct3D interface and forgets it: the reference the
// holder owns is released once, and the pointer is null afterwards.
template <typename Interface>
void releaseInterface(Interface*& object) {
  if (!object) return;
  object->Release();
  object = nullptr;
}

#endif
