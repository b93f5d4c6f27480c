/*
 * Maps a log category and subtype to a display name. Three categories have one name each whatever
 * the subtype, three look the subtype up in a table of ranges, and every other category gets the
 * undefined name.
 */
#include "system_rad/IObj_LogProvide.h"

namespace {

const char kUndefined[] = "未定义此类型";

// One named subtype range [first, last] of a category.
struct Name {
  int first;
  int last;
  const char* text;
};

const Name kProtection[] = {
    {0, 1, "CC攻击"},       {2, 2, "畸形文件"},           {3, 3, "文件解析漏洞"},
    {4, 4, "防盗链"},       {5, 5, "防多线程下载"},       {6, 6, "防应用程序漏洞"},
    {7, 7, "防溢出"},       {8, 8, "防SQL注入"},          {9, 9, "防XSS攻击"},
    {10, 10, "防文件下载"}, {11, 11, "防非法请求"},       {12, 12, "敏感词过滤"},
    {13, 13, "后台防护"},   {14, 14, "Web安全沙箱"},      {15, 15, "网络通信"},
    {17, 18, "CC攻击"},     {19, 19, "网页浏览实时防护"}, {20, 20, "HTTP请求防护"},
};

const Name kScan[] = {
    {1, 1, "网页木马"},     {2, 2, "可疑外链"},       {3, 3, "暗链黑链"},
    {100, 100, "计划任务"}, {101, 101, "已登录账户"}, {102, 102, "克隆账户"},
    {103, 103, "隐藏账户"}, {104, 115, "运行状态"},   {116, 116, "文件权限"},
};

const Name kMonitor[] = {
    {0, 0, "IIS站点监控"},      {1, 1, "IIS应用程序池监控"}, {2, 2, "Apache站点监控"},
    {3, 3, "CPU监控"},          {4, 4, "内存监控"},          {5, 6, "网络流量监控"},
    {7, 7, "磁盘监控"},         {8, 8, "交换分区监控"},      {9, 9, "网站性能监控"},
    {10, 10, "Tomcat站点监控"},
};

template <std::size_t N>
std::string find(const Name (&names)[N], int subtype) {
  // The first range that holds the subtype wins. A subtype in no range, such as 16 in kProtection,
  // gets the undefined name.
  for (const Name& name : names)
    if (subtype >= name.first && subtype <= name.last) return name.text;
  return kUndefined;
}

}  // namespace

// Example: (60, 6) falls in range 5–6 and gets that range's name, while category 0 ignores the
// subtype.
std::string IObj_LogProvide::get_log_dispaly_type(const int& category, const int& subtype) {
  switch (category) {
    case 0:
      return "访问控制";
    case 10:
      return "自身操作日志";
    case 20:
      return "登录防护";
    case 30:
      return find(kProtection, subtype);
    case 50:
      return find(kScan, subtype);
    case 60:
      return find(kMonitor, subtype);
    default:
      return kUndefined;
  }
}
