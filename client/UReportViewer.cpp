/*
 * Holds the process-wide report viewer behind a mutex and passes reports to it, or logs them when
 * none is installed.
 */
#include "client/UReportViewer.h"

#include <mutex>

#include "client/UReportRender.h"
#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"

namespace {

std::mutex g_ViewerLock;
std::shared_ptr<IReportViewer> g_Viewer;

}  // namespace

std::shared_ptr<IReportViewer> GetReportViewer() {
  const std::lock_guard<std::mutex> guard(g_ViewerLock);
  return g_Viewer;
}

void SetReportViewer(std::shared_ptr<IReportViewer> viewer) {
  const std::lock_guard<std::mutex> guard(g_ViewerLock);
  g_Viewer = std::move(viewer);
}

void ShowReportDocument(const TReportDocument& report) {
  // The local shared pointer keeps the viewer alive while it shows the report, even if another is
  // installed meanwhile.
  if (const auto viewer = GetReportViewer()) {
    viewer->ShowReport(report);
    return;
  }
  WriteLogFmt("Report %s (%d pages) not shown: no report viewer", QStringToGbk(report.Title()), report.PageCount());
}
