#pragma once

// The main of a benchmark program that draws Qt Quick: offscreen with the
// software back end unless the environment says otherwise, the Basic style,
// the Russian locale and the application's fonts, as the client draws.
#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>
#include <benchmark/benchmark.h>

#include "core/theme/app_fonts.h"

namespace zelvo::local_client {

inline int quickBenchmarkMain(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  AppFonts::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace zelvo::local_client
