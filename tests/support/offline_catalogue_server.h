#pragma once

// Serves the application's own firmware catalogues from `server`, with their firmware addresses
// pointing at it, so that the firmware rows offer their Update buttons.

#include <QByteArray>

#include "core/utils/asset_paths.h"
#include "support/file_bytes.h"
#include "support/local_http_server.h"

namespace kvtest {

// False when the offline catalogue cannot be read.
inline bool serveOfflineCatalogues(LocalHttpServer& server) {
  QByteArray catalogue = readFileBytes(kv::AssetPaths::filePath("assets/firmware/metadata/firmware_list_offline.json"));
  if (catalogue.isEmpty()) return false;
  catalogue.replace("https://download.kovira.com", QByteArray::fromStdString(server.url()));
  server.on("/.koviraviewer/.firmware_list.json", LocalHttpServer::Response::ok(catalogue));
  server.on("/.koviraviewer/.camera_modules.json", LocalHttpServer::Response::ok(readFileBytes(kv::AssetPaths::filePath(
                                                       "assets/firmware/metadata/camera_modules.json"))));
  return true;
}

}  // namespace kvtest
