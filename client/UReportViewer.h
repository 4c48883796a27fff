// The report viewer as a service, like the message boxes: the terminal
// installs its preview window; tests install a recording viewer. With none
// installed a report is logged, not shown.
#pragma once

#include <memory>

class TReportDocument;

class IReportViewer {
 public:
  virtual ~IReportViewer() = default;
  // Shows the report modally; returns when the viewer is closed.
  virtual void ShowReport(const TReportDocument& report) = 0;
};

// The viewer in force; null when none is installed.
std::shared_ptr<IReportViewer> GetReportViewer();
// Installs a viewer; null removes it.
void SetReportViewer(std::shared_ptr<IReportViewer> viewer);

// Hands the report to the viewer in force, or logs its title and pages when
// there is none.
void ShowReportDocument(const TReportDocument& report);
