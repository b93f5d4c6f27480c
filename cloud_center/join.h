// The join tool's flows: joining the cloud center with a cloud-center
// identifier, or with a user name and password of the center. Each flow
// sends its requests one after another and reports a failure through
// `code` (set to -10 when a flow starts) and `message` (GBK).
#ifndef CLOUD_CENTER_JOIN_H_
#define CLOUD_CENTER_JOIN_H_

#include <string>

// Registers the machine under `uuid`. True when the center accepted it.
bool join_cloud_center_by_uid(const std::string& install_dir, const std::string& uuid, int& code,
                              std::string& message);
// Logs `user` in, binds the machine to that user, and logs out again. True
// when log-in and binding both succeeded.
bool join_cloud_center(const std::string& install_dir, const std::string& user,
                       const std::string& password, int& code, std::string& message);
// On success `token` holds the session token.
bool login_cloud_center(const std::string& center, const std::string& user,
                        const std::string& password, std::string& token, int& code,
                        std::string& message);
bool bind_server(const std::string& install_dir, const std::string& center,
                 const std::string& token, int& code, std::string& message);
// Never touches the error report.
bool logout_cloud_center(const std::string& center, const std::string& token);

// Where the tool finds the identifier when it has no argument.
std::string identifier_file(const std::string& install_dir);
// The identifier in that file: its first line, at most 127 bytes, without
// one trailing line feed. False when the file is missing or cannot be
// opened.
bool read_identifier(const std::string& path, std::string& uuid);

#endif  // CLOUD_CENTER_JOIN_H_
