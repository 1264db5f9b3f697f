#include "ZTSignaler.h"

ZTSignaler::~ZTSignaler() {}
ZTSignalerConnection::~ZTSignalerConnection() {}
ZTSignalerCallConnection::~ZTSignalerCallConnection() {}
ZTSignalerEventListener::~ZTSignalerEventListener() {}
