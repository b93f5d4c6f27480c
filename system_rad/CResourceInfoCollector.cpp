// Placeholder until the collector lands: starts nothing.
#include "system_rad/CResourceInfoCollector.h"

std::string CResourceInfoCollector::m_server_addr;
CResourceInfoCollector::CResourceInfoCollector() = default;
CResourceInfoCollector::~CResourceInfoCollector() = default;
bool CResourceInfoCollector::start(bool) { return false; }
void CResourceInfoCollector::stop() {}
int CResourceInfoCollector::svc() { return 0; }
