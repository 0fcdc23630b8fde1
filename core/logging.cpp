/*
 * Defines the category objects that the header declares; each string is the name logging rules
 * match.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcLink, "celvane.link")
Q_LOGGING_CATEGORY(lcProtocol, "celvane.protocol")
Q_LOGGING_CATEGORY(lcMethods, "celvane.methods")
Q_LOGGING_CATEGORY(lcViews, "celvane.views")
Q_LOGGING_CATEGORY(lcReports, "celvane.reports")
Q_LOGGING_CATEGORY(lcApp, "celvane.app")
Q_LOGGING_CATEGORY(lcSim, "celvane.sim")
