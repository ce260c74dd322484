#include "mail/email_config.h"

#include <gtest/gtest.h>

namespace kestrova::mail {
namespace {

TEST(SmtpParametersFromConfig, TakesEveryField) {
    const model::EmailConfig config{"qq", "me@qq.com", "code", "smtp.qq.com", "587", "0"};
    const SmtpParameters parameters = smtp_parameters_from_config(config);
    EXPECT_EQ(parameters.server, "smtp.qq.com");
    EXPECT_EQ(parameters.port, 587);
    EXPECT_EQ(parameters.sender, "me@qq.com");
    EXPECT_EQ(parameters.password, "code");
    EXPECT_FALSE(parameters.use_ssl);
}

TEST(SmtpParametersFromConfig, PortDefaultsTo465AndMustBeAPortNumber) {
    const std::pair<const char*, int> valid[] = {{"", 465},        {" ", 465},    {"25", 25},
                                                 {" 2525 ", 2525}, {"+465", 465}, {"65535", 65535}};
    for (const auto& [text, port] : valid) {
        model::EmailConfig config;
        config.email_smtp_port = text;
        EXPECT_EQ(smtp_parameters_from_config(config).port, port) << text;
    }
    for (const char* text : {"abc", "46 5", "0", "-25", "65536", "465.0", "99999999999"}) {
        model::EmailConfig config;
        config.email_smtp_port = text;
        EXPECT_THROW(smtp_parameters_from_config(config), MailConfigError) << text;
    }
}

TEST(SmtpParametersFromConfig, OnlyZeroMeansStartTls) {
    for (const auto& [flag, use_ssl] : {std::pair<const char*, bool>{"0", false},
                                        {"1", true},
                                        {"", true},
                                        {"false", true},
                                        {" 0", true}}) {
        model::EmailConfig config;
        config.email_use_ssl = flag;
        EXPECT_EQ(smtp_parameters_from_config(config).use_ssl, use_ssl) << flag;
    }
}

}  // namespace
}  // namespace kestrova::mail
